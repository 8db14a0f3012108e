#include "pad/PadCategory.h"

#include "catalogue/CategorySets.h"

#include <span>
#include <string>
#include <string_view>

namespace tarvelin {

int PadCategorySet1Position(const PadFile& pad) {
    const std::string_view given = pad.categoryClass;
    std::string wanted;
    for (std::size_t at = 0; at < given.size();) {
        if (given.compare(at, 5, "&amp;") == 0) {
            wanted += '&';
            at += 5;
        } else {
            wanted += given[at++];
        }
    }
    if (wanted.empty())
        return -1;
    const std::span<const CategoryEntry> set = CategorySet(1);
    for (std::size_t position = 0; position < set.size(); ++position) {
        if (set[position].text == wanted)
            return static_cast<int>(position);
    }
    return -1;
}

} // namespace tarvelin
