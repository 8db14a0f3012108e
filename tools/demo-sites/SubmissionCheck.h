#pragma once

#include "DemoSite.h"
#include "FormFields.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::demo {

// Whether `value` is a category code of set `setNumber`, judged by the form of the set's values:
//   set 1: group "::" item, as in "Utilities::Backup"     set 2: a number from 2 to 139, "137"
//   set 3: a number from 2 to 99, "95"                    set 4: group "_" item, as in "2_50"
// Sets outside 1..4 accept nothing.
[[nodiscard]] bool IsCategoryValue(int setNumber, std::string_view value);

// What a site finds wrong with a submission, one sentence per problem; empty when the submission is accepted.
// Checked: the PAD URL field (present, starting with http:// or https://), the category field of the site's set
// (cattype 1..4: a value of that set; negative: present with any value), every affiliate field the site names
// (present, may be empty), the listing type (one of the site's two values), the fixed extra field, and the pairs
// of the submit page's own query.
[[nodiscard]] std::vector<std::string> CheckSubmission(const DemoSite& site, const FormFields& fields);

} // namespace tarvelin::demo
