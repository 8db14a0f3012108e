#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace tarvelin {

// The program's string table (compiled in from resources/stringtable.txt) and the pass that puts its texts into a
// window's controls. A control names its entry by the text in its "tag" property; tabs carry it as tab data,
// list-view headers under kHeaderTagRole, tool-bar actions in their own "tag" property.

inline constexpr const char* kTagProperty = "tag";
inline constexpr int kHeaderTagRole = 0x0100 + 17; // Qt::UserRole + 17

// One entry, as it stands (a trailing "_" included); nullopt when no entry has that id.
[[nodiscard]] std::optional<QString> StringTableEntry(int id);

// The entry joined with its continuation entries: a text ending in "_" goes on in the entry with the next id.
//   ReadStringTableText(101)  -> "Cancel"
//   ReadStringTableText(3001) -> "The ??? Wizard is finished collecting information.\r\n\r\nTo build your ???, ..."
//   ReadStringTableText(7)    -> nullopt (no such entry)
[[nodiscard]] std::optional<QString> ReadStringTableText(int id);

// A property text read as a string-table id: a decimal number, spaces around it allowed, rounded to the nearest
// whole number with halves going to the even one, within the 16-bit signed range.
//   "1002" -> 1002, " 101 " -> 101, "1002.5" -> 1002, "1003.5" -> 1004, "-7" -> -7
//   "" -> nullopt, "abc" -> nullopt, "12a" -> nullopt, "32768" -> nullopt, "1e3" -> nullopt
[[nodiscard]] std::optional<std::int16_t> ReadNumericId(const QString& text);

// One pass over `window` and all its children: the window's title, menu items, tabs, tool-bar buttons, list
// headers and every other control's caption and tooltip get the texts their tags name. Whatever cannot be done
// (no tag, not numeric, no such entry, no caption to set) skips that one assignment only.
void ApplyStringTableCaptions(QWidget& window);

} // namespace tarvelin
