#pragma once

#include <QFont>
#include <QPixmap>

namespace tarvelin {

// The faces the window was drawn with, each followed by installed faces that keep its look where it is missing:
// a heavy decorative face for the title and the welcome texts, a script for the version, a narrow sans serif for
// the window and the page panels.
enum class WizardFontRole { Window, Panel, Title, Display, Script, ScriptLarge };
[[nodiscard]] QFont WizardFont(WizardFontRole role);

// Registers the wizard's bundled resources (string table, pictures, help topics). The library is static, so the
// linker would otherwise drop them; every reader of a resource calls this first. Cheap after the first call.
void EnsureWizardResources();

// The logo of the header and of the first and last page (135 by 142 pixels), and the window icon.
[[nodiscard]] QPixmap LogoPicture();
[[nodiscard]] QPixmap IconPicture();

} // namespace tarvelin
