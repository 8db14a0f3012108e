#pragma once

#include "pad/PadFile.h"

namespace tarvelin {

// The position in category set 1 of the PAD file's Program_Category_Class, or -1 when set 1 has no such entry.
// Set 1's entries are spelled "Group::Category" as PAD files spell them; the class is compared as the sets spell
// it, with an "&amp;" left over from double escaping read as "&".
//   "Business::Accounting & Finance"     -> its position
//   "Business::Accounting &amp; Finance" -> the same position
//   "business::accounting & finance", "Business", "" -> -1
[[nodiscard]] int PadCategorySet1Position(const PadFile& pad);

} // namespace tarvelin
