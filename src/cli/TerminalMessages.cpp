#include "TerminalMessages.h"

#include <iostream>
#include <string>

namespace tarvelin::cli {

TerminalMessages::TerminalMessages() : m_out(std::cerr) {}

TerminalMessages::TerminalMessages(std::ostream& out) : m_out(out) {}

void TerminalMessages::ShowMessage(const Message& message) {
    std::string text;
    text.reserve(message.text.size());
    for (std::size_t i = 0; i < message.text.size(); ++i) {
        if (message.text[i] == '\r' && i + 1 < message.text.size() && message.text[i + 1] == '\n')
            continue; // the LF that follows is written as the newline
        text += message.text[i];
    }
    if (!message.title.empty())
        m_out << message.title << ": ";
    m_out << text << '\n';
    m_out.flush();
}

} // namespace tarvelin::cli
