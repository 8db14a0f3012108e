#pragma once

#include <array>
#include <optional>

namespace tarvelin {

// The wizard's pages in the order the author walks them.
enum class WizardStep { Intro, Sites, Categories, Affiliates, Submission, Finished };

inline constexpr std::array<WizardStep, 6> kWizardSteps = {WizardStep::Intro,      WizardStep::Sites,
                                                           WizardStep::Categories, WizardStep::Affiliates,
                                                           WizardStep::Submission, WizardStep::Finished};

// 0 for the first page, 5 for the last: where a step's page sits in lists kept by step.
[[nodiscard]] constexpr int StepIndex(WizardStep step) {
    return static_cast<int>(step);
}

[[nodiscard]] constexpr std::optional<WizardStep> StepAfter(WizardStep step) {
    if (step == WizardStep::Finished)
        return std::nullopt;
    return static_cast<WizardStep>(StepIndex(step) + 1);
}

[[nodiscard]] constexpr std::optional<WizardStep> StepBefore(WizardStep step) {
    if (step == WizardStep::Intro)
        return std::nullopt;
    return static_cast<WizardStep>(StepIndex(step) - 1);
}

// The help topic that F1 and Help open on a step's page.
[[nodiscard]] constexpr int HelpTopic(WizardStep step) {
    return 1000 + 10 * (StepIndex(step) + 1);
}

} // namespace tarvelin
