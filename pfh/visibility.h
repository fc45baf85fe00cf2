// visibility.h: read ahead of every source of the library (the build passes
// it with -include). The library is compiled with hidden visibility; reading
// pfh.h here first, under default visibility, gives its declarations (the
// interface) default visibility and leaves everything else hidden.
#pragma GCC visibility push(default)
#include "pfh/pfh.h"
#pragma GCC visibility pop
