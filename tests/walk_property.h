// walk_property.h: the property that damage never hides a header, shared by
// the walk's tests and its fuzz target.
//
// A random directory (headers shaped like a server's entries: numbers,
// dates, checksums, call signs, titles, now and then an unknown item of
// binary data), then one damage:
//   - garbage inserted at a boundary between headers,
//   - garbage inserted inside a header,
//   - bytes deleted anywhere,
//   - an item's length byte raised so that its data run past its header's
//     end, over the next headers,
//   - the end cut off inside the last headers,
//   - a byte of a header's terminator changed (its id bytes: an item of no
//     data, and the next header's magic read as an item; its length byte:
//     an item 0 with data),
//   - junk made of magics (AA 55 00, AA 55 or AA 55 01 repeated) inserted
//     before a header,
//   - a splice: a frame of at most 256 bytes lost across a header's
//     terminator and the next header's magic, so that the first header's
//     walk goes on into the second's items.
// The salvage walk must list every header whose bytes the damage did not
// touch, at its offset in the damaged file (but one that lies inside a
// listed header that ends at its own terminator: the last header a damaged
// one ran over, where the walk cannot tell it from the damaged header's
// own data, as walk.h says), and for an insertion at a
// boundary, a raised length and a cut it must report damage (unless that
// one case hid it); for a changed terminator and junk of magics, no header
// may be hidden so, and damage must be reported. One more header may go
// unlisted after any damage, as walk.h says: one inside which a whole
// header begins (a magic in its data), which the salvage search does not
// take. An intact directory lists every header once and
// reports nothing.
#ifndef TESTS_WALK_PROPERTY_H_
#define TESTS_WALK_PROPERTY_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pfh/pfh.h"

namespace walk_property {

enum class Damage { none, insert_between, insert_inside, remove, raise, cut, terminator, magics, splice };
constexpr Damage kDamages[] = {Damage::none,       Damage::insert_between, Damage::insert_inside,
                               Damage::remove,     Damage::raise,          Damage::cut,
                               Damage::terminator, Damage::magics,         Damage::splice};

inline const char* name_of(Damage d) {
    switch (d) {
        case Damage::none: return "none";
        case Damage::insert_between: return "garbage between headers";
        case Damage::insert_inside: return "garbage inside a header";
        case Damage::remove: return "bytes deleted";
        case Damage::raise: return "a length raised";
        case Damage::cut: return "the end cut off";
        case Damage::terminator: return "a terminator changed";
        case Damage::magics: return "junk of magics before a header";
        case Damage::splice: return "a frame lost across a terminator and a magic";
    }
    return "";
}

struct Placed {
    std::uint64_t offset;
    std::size_t length;
};

struct Directory {
    std::string bytes;
    std::vector<Placed> headers;
};

class Maker {
  public:
    explicit Maker(std::uint32_t seed) : random_(seed) {}

    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random_() % n); }

    std::string text(std::size_t max) {
        std::string s(below(static_cast<std::uint32_t>(max) + 1), ' ');
        for (char& c : s) c = static_cast<char>(0x20 + below(0x5F));
        return s;
    }
    std::string binary(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(below(256));
        return s;
    }
    static std::string item(std::uint16_t id, const std::string& data) {
        return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), static_cast<char>(data.size())} +
               data;
    }

    std::string header() {
        std::string h = "\xAA\x55";
        h += item(1, binary(4));
        h += item(2, text(8));
        h += item(3, text(3));
        h += item(4, binary(4));
        for (std::uint16_t id : {5, 6, 18, 23}) h += item(id, binary(4));
        h += item(9, binary(2));
        h += item(10, binary(2));
        h += item(11, binary(2));
        h += item(16, text(6));
        h += item(20, text(6));
        if (below(2) == 0) h += item(34, text(80));
        if (below(3) == 0) h += item(35, text(40));
        if (below(5) == 0) h += item(static_cast<std::uint16_t>(0x40 + below(0x100)), binary(below(24)));
        return h + std::string(3, '\0');
    }

    Directory directory(std::size_t headers) {
        Directory d;
        for (std::size_t i = 0; i < headers; ++i) {
            const std::string h = header();
            d.headers.push_back({d.bytes.size(), h.size()});
            d.bytes += h;
        }
        return d;
    }

    // Garbage: random bytes without the magic's first byte, so that it
    // holds no header of its own.
    std::string garbage() {
        std::string s = binary(1 + below(600));
        for (char& c : s) {
            if (static_cast<unsigned char>(c) == 0xAA) c = 'g';
        }
        return s;
    }

    // `d` with one damage; the headers it did not touch, where they now lie.
    Directory damage(const Directory& d, Damage kind) {
        Directory out;
        const std::size_t size = d.bytes.size();
        std::size_t at = 0, removed = 0;
        std::string inserted;
        std::size_t touched = d.headers.size();  // the one header it touched, if one
        switch (kind) {
            case Damage::none: return d;
            case Damage::insert_between: {
                const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size()) + 1);
                at = k == d.headers.size() ? size : d.headers[k].offset;
                inserted = garbage();
                break;
            }
            case Damage::insert_inside: {
                const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size()));
                at = d.headers[k].offset + 1 + below(static_cast<std::uint32_t>(d.headers[k].length - 1));
                inserted = garbage();
                break;
            }
            case Damage::remove:
                at = below(static_cast<std::uint32_t>(size));
                removed = std::min<std::size_t>(size - at, 1 + below(50));
                break;
            case Damage::raise: {
                // An item whose data, made 255 bytes long, would end past
                // its header's end, in a header that is not the last.
                for (int tries = 0; tries < 100; ++tries) {
                    const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size() - 1));
                    const Placed& h = d.headers[k];
                    std::vector<std::size_t> candidates;
                    for (std::size_t p = h.offset + 2; p + 3 < h.offset + h.length;
                         p += 3 + static_cast<unsigned char>(d.bytes[p + 2])) {
                        if (p + 3 + 255 > h.offset + h.length) candidates.push_back(p);
                    }
                    if (candidates.empty()) continue;
                    const std::size_t p = candidates[below(static_cast<std::uint32_t>(candidates.size()))];
                    const std::size_t least = h.offset + h.length - (p + 3) + 1;
                    out.bytes = d.bytes;
                    out.bytes[p + 2] = static_cast<char>(least + below(static_cast<std::uint32_t>(256 - least)));
                    touched = k;
                    break;
                }
                if (touched == d.headers.size()) return d;  // no such item: left intact
                for (std::size_t i = 0; i < d.headers.size(); ++i) {
                    if (i != touched) out.headers.push_back(d.headers[i]);
                }
                return out;
            }
            case Damage::terminator: {
                const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size()));
                const Placed& h = d.headers[k];
                out.bytes = d.bytes;
                out.bytes[h.offset + h.length - 3 + below(3)] = static_cast<char>(1 + below(255));
                for (std::size_t i = 0; i < d.headers.size(); ++i) {
                    if (i != k) out.headers.push_back(d.headers[i]);
                }
                return out;
            }
            case Damage::magics: {
                const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size()));
                at = d.headers[k].offset;
                const std::string units[] = {std::string("\xAA\x55\x00", 3), "\xAA\x55", "\xAA\x55\x01"};
                const std::string& unit = units[below(3)];
                for (std::uint32_t n = 1 + below(4000); n > 0; --n) inserted += unit;
                break;
            }
            case Damage::splice: {
                // From inside header k, after its magic, to inside header
                // k + 1, past its magic, at most 256 bytes.
                if (d.headers.size() < 2) return d;
                const std::size_t k = below(static_cast<std::uint32_t>(d.headers.size() - 1));
                const Placed& h = d.headers[k];
                const Placed& next = d.headers[k + 1];
                const std::size_t end = h.offset + h.length;
                const std::size_t earliest = std::max<std::size_t>(h.offset + 2, end > 253 ? end - 253 : 0);
                at = earliest + below(static_cast<std::uint32_t>(end - 3 - earliest + 1));
                const std::size_t last = std::min<std::size_t>(at + 256, next.offset + next.length - 1);
                const std::size_t to =
                    next.offset + 2 + below(static_cast<std::uint32_t>(last - (next.offset + 2) + 1));
                removed = to - at;
                break;
            }
            case Damage::cut: {
                const Placed& last = d.headers.back();
                const std::size_t from = last.offset > 2000 ? last.offset - 2000 : 0;
                at = from + below(static_cast<std::uint32_t>(size - from));
                // Strictly inside a header, so that something is cut off.
                for (const Placed& h : d.headers) {
                    if (at == h.offset) ++at;
                }
                removed = size - at;
                break;
            }
        }
        out.bytes = d.bytes.substr(0, at) + inserted + d.bytes.substr(at + removed);
        for (const Placed& h : d.headers) {
            const std::uint64_t end = h.offset + h.length;
            if (end <= at) {
                out.headers.push_back(h);
            } else if (h.offset >= at + removed) {
                out.headers.push_back({h.offset + inserted.size() - removed, h.length});
            }
        }
        return out;
    }

  private:
    std::mt19937 random_;
};

// Whether the damage must be reported.
inline bool must_report(Damage d) {
    return d == Damage::insert_between || d == Damage::raise || d == Damage::cut || d == Damage::terminator ||
           d == Damage::magics;
}

// Whether a header inside the last header a damaged one ran over may go
// unseen (see the top).
inline bool may_hide(Damage d) { return d != Damage::terminator && d != Damage::magics; }

// A walk in short, as the checks below need it.
struct Walked {
    std::vector<Placed> headers;
    bool damage = false;
};

// Whether a whole header begins inside the header `h` of `bytes`.
inline bool holds_a_header(const std::string& bytes, const Placed& h) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::uint64_t q = h.offset + 1; q < h.offset + h.length && q < bytes.size(); ++q) {
        if (p[q] == 0xAA && pfh_header_length(p + q, bytes.size() - q) > 0) return true;
    }
    return false;
}

// "" when `walked` keeps the property for `want`, else what went wrong.
inline std::string check(const Directory& want, Damage kind, const Walked& walked) {
    std::size_t i = 0;
    bool hidden = false;  // a header taken for the data of the one that ran over it
    for (const Placed& w : want.headers) {
        while (i < walked.headers.size() && walked.headers[i].offset < w.offset) ++i;
        if (i < walked.headers.size() && walked.headers[i].offset == w.offset && walked.headers[i].length == w.length) {
            continue;
        }
        const std::uint64_t end = w.offset + w.length;
        const std::uint64_t before_ends = i > 0 ? walked.headers[i - 1].offset + walked.headers[i - 1].length : 0;
        // The last header a damaged one ran over, taken for its data.
        const bool inside_one = may_hide(kind) && before_ends == end;
        // Junk of magics: a header that begins in the junk and ends inside
        // w (at w's end, or at three zero bytes in w).
        const bool overlapped = kind == Damage::magics && before_ends > w.offset && before_ends <= end;
        if (kind != Damage::none && (inside_one || overlapped)) {
            hidden = true;
            continue;
        }
        // One found by salvage that holds a whole header of its own.
        const bool holds_one = kind != Damage::none && i < walked.headers.size() && walked.headers[i].offset < end &&
                               walked.headers[i].offset + walked.headers[i].length <= end;
        if (holds_one) continue;
        // Behind damage, a header inside which a whole header begins (a
        // magic in its data) is taken as the salvage search takes one: not.
        if (kind != Damage::none && holds_a_header(want.bytes, w)) continue;
        return std::string(name_of(kind)) + ": the header at offset " + std::to_string(w.offset) + " (" +
               std::to_string(w.length) + " bytes) is not listed";
    }
    if (kind == Damage::none) {
        if (walked.damage) return "intact: damage reported";
        if (walked.headers.size() != want.headers.size()) return "intact: a header listed that is not one";
    }
    if (must_report(kind) && !walked.damage && !hidden) return std::string(name_of(kind)) + ": no damage reported";
    return "";
}

}  // namespace walk_property

#endif  // TESTS_WALK_PROPERTY_H_
