// Links against the installed library and reports through it.
#include <core/object.h>

#include <cstdio>

int main() {
    jObject object;
    int result = object.Message(jMsgInfo, jErrNone, "the installed library answers");
    if (result != IDOK) return 1;
    std::puts("consumer: linked and reported");
    return jObject::ProgInst != nullptr ? 0 : 1;
}
