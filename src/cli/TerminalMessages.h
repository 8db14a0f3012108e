#pragma once

#include "MessageSink.h"

#include <iosfwd>

namespace tarvelin::cli {

// Shows the core's messages on the terminal: "Title: text", or only the text when the message carries the
// program's own title. Line breaks inside the text (CR LF) become plain newlines.
//   {"Error", "Ini File Missing.  Please reinstall the software"} -> "Error: Ini File Missing.  Please ..."
//   {"", "A.\r\n\r\nB."}                                          -> "A.\n\nB."
class TerminalMessages final : public MessageSink {
public:
    TerminalMessages();
    explicit TerminalMessages(std::ostream& out);
    void ShowMessage(const Message& message) override;

private:
    std::ostream& m_out;
};

} // namespace tarvelin::cli
