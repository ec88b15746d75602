// Arbitrary menu operations on the window menu tree: windows made, hidden, retitled and
// destroyed, items inserted, replaced, deleted, enabled and checked by position or command id,
// and choices. The tree must stay well formed whatever the order.

#include "FuzzBytes.h"
#include "dc/SDL/NativeMenuModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Reader : FuzzBytes {
    unsigned int item()
    {
        // Half of the byte values give 0 to 11, small enough to hit positions and ids in use; the
        // others pick from the table, as 130 does with 130 % 7 = 4, which is 0xF000.
        const std::uint8_t kind = next();
        if (kind < 128)
            return kind % 12;
        static const unsigned int ids[] = {0xFFF9, 0xFFFA, 0xFFFE, 0xEFFF, 0xF000, 0xFFFFFFFFu, 0x80000000u};
        return ids[kind % 7];
    }
};

NativeMenuItem Top(int tag, const char* title)
{
    NativeMenuItem item;
    item.tag = tag;
    item.title = title;
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{{data, size}};
    NativeMenuModel model([](const char* key) { return std::string(key); },
                          {Top(0, "App"), Top(1, "File")});
    MenuHandler handler([](const MenuRequest&) {});
    // The last text holds a high surrogate with no low one after it. The array outlives the loop,
    // so the pointers put in info stay valid throughout.
    const wchar_t texts[][8] = {L"&Close", L"&&", L"&", L"", {0xD800, L'&', 0}};
    // Each pass takes at least one byte, so the loop ends; a last operation cut short is completed
    // with zeros.
    while (in.size > 0) {
        // Gives -1 to 3, so that operations also name a negative window.
        const int window = static_cast<int>(in.next() % 5) - 1;
        tagMENUITEMINFOW info;
        // The second byte is read only if the first is no multiple of 3: 3 gives a separator, 1
        // then 7 gives type 4.
        info.fType = in.next() % 3 == 0 ? NativeMenuModel::SeparatorType : in.next() % 7 == 0 ? 4u : 0u;
        info.wID = in.item();
        info.dwTypeData = texts[in.next() % 5];
        switch (in.next() % 10) {
        case 0: model.initMenu(in.next() & 1, window); break;
        case 1: model.destroyMenu(window); break;
        case 2: model.menuVisibility(window, in.next() & 1); break;
        case 3: model.updateMenuTitle(window, in.next() & 1 ? "t" : nullptr); break;
        case 4: model.updateMenuItem(window, in.next() & 1, in.item(), in.next() & 1, in.next() & 1 ? &info : nullptr); break;
        case 5: model.updateMenuDelete(window, in.item(), in.next() & 1 ? NativeMenuModel::ByPosition : 0); break;
        case 6: model.updateMenuEnable(window, in.item(), in.next()); break;
        case 7: model.updateMenuChecked(window, in.item(), in.next()); break;
        case 8: model.updateMenuDefault(window, in.item(), in.next()); break;
        default:
            // Tags come from the model's current items; the check for an empty list also keeps the
            // modulo from dividing by zero.
            if (const auto* items = model.windowItems(window); items && !items->empty())
                handler.menuSelected(window, (*items)[in.next() % items->size()].tag);
            break;
        }
    }
    return 0;
}
