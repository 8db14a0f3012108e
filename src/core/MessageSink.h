#pragma once

#include <string>

namespace tarvelin {

// How the core tells the user something. The wizard shows a message box, the command line writes to standard
// error, tests record. A title of "" means the program's own title ("Tarvelin").
enum class MessageIcon { None, Information, Warning, Error };

struct Message {
    std::string title; // "" = the program's title
    std::string text;  // may hold CR LF line breaks
    MessageIcon icon = MessageIcon::None;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Modal in the wizard: returns once the user has pressed OK.
    virtual void ShowMessage(const Message& message) = 0;
};

inline constexpr const char* kProgramTitle = "Tarvelin";

} // namespace tarvelin
