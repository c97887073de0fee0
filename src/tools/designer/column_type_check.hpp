// The column type the table designer writes into ALTER TABLE unquoted, as the
// user typed it: admitted only in a shape that cannot carry anything but a
// type (one name, a few modifier words, simple arguments).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::designer {

// Success for a type such as VARCHAR(255), int unsigned zerofill or
// ENUM('a','b'); otherwise "Column type must not be empty." or
// "Invalid column type `{}` — {}." with the trimmed type and the reason.
[[nodiscard]] std::expected<void, std::string> check_column_type(std::string_view data_type);

} // namespace zeradeza_client::tools::designer
