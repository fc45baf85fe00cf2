"""Item ids by name: Item.TITLE is 34, as PFH_ITEM_TITLE of pfh.h."""

import enum


class Item(enum.IntEnum):
    """The item ids of a PFH header, named as pfh.h's PFH_ITEM_* constants
    without the prefix. An item id is an int; any int is accepted where an
    id is asked for, these are its names."""

    END = 0  # the terminator item (id 0, length 0)
    FILE_NUMBER = 1
    FILE_NAME = 2
    FILE_EXTENSION = 3
    FILE_SIZE = 4
    CREATE_DATE = 5
    LAST_MODIFIED = 6
    SEU_FLAG = 7
    FILE_TYPE = 8
    BODY_CHECKSUM = 9
    HEADER_CHECKSUM = 10
    BODY_OFFSET = 11
    SOURCE = 16
    AX25_UPLOADER = 17
    UPLOAD_TIME = 18
    DOWNLOAD_COUNT = 19
    DESTINATION = 20
    AX25_DOWNLOADER = 21
    DOWNLOAD_TIME = 22
    EXPIRY_TIME = 23
    PRIORITY = 24
    COMPRESSION_TYPE = 25
    MBL_MESSAGE_TYPE = 32
    BID = 33
    TITLE = 34
    KEYWORDS = 35
    BODY_DESCRIPTION = 36
    COMPRESSION_INFO = 37
    USER_FILENAME = 38
