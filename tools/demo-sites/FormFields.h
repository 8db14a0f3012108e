#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin::demo {

// Name and value pairs of a query or a form body, decoded, in the order they were sent; a name may repeat.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Decodes "%XX" escapes and "+" (a space in form data). A "%" not followed by two hex digits stays as it is.
//   PercentDecode("http%3A%2F%2Fhost%2Epad") -> "http://host.pad"
//   PercentDecode("a+b%20c")                 -> "a b c"
//   PercentDecode("100%")                    -> "100%"
[[nodiscard]] std::string PercentDecode(std::string_view text);

// Splits "a=1&b=&c" into pairs; a pair without "=" is a name with an empty value, empty pairs are skipped.
//   ParseFormFields("pad=http%3A%2F%2Fh&cat=3") -> {{"pad", "http://h"}, {"cat", "3"}}
//   ParseFormFields("a=&b&&c=x=y")              -> {{"a", ""}, {"b", ""}, {"c", "x=y"}}
[[nodiscard]] FormFields ParseFormFields(std::string_view text);

// The value of the first field called `name` (case-sensitive, as a site's script reads it); nullptr when absent.
[[nodiscard]] const std::string* FindField(const FormFields& fields, std::string_view name);

} // namespace tarvelin::demo
