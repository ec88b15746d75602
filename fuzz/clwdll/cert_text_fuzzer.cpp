// Feeds arbitrary bytes, as a certificate's printed form, to the certificate text parser and
// reads every common name out of what it found.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "clwdll/MAC/CertificateText.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    tagCertPairList* list = nullptr;
    ParseCert(&list, file);
    std::fclose(file);
    if (list != nullptr && list->count() > MaxCertPairs)
        __builtin_trap();
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
        std::string value = list->pairs[i].value;
        getCN(value.data());
    }
    DestoryPairList(&list);
    return 0;
}
