#pragma once

#include <array>
#include <set>
#include <string>

namespace tarvelin {

// The author's answers. The front end reads them live from where the author keeps them (the wizard's controls,
// the command line's arguments) every time a request is built; nothing copies them into a record of its own.
// Texts are bytes (UTF-8 from the wizard) and are used exactly as they stand, without trimming.
class SubmissionProfile {
public:
    virtual ~SubmissionProfile() = default;
    [[nodiscard]] virtual std::string PadUrl() const = 0;
    [[nodiscard]] virtual bool FirstTime() const = 0;
    // The first-time flag for one site: off for a site that took an earlier version of the program (it gets the
    // new one as an update), else FirstTime().
    [[nodiscard]] virtual bool FirstTimeFor(const std::string& siteName) const {
        (void)siteName;
        return FirstTime();
    }
    // Chosen position in category set 1..4; -1 when nothing is chosen.
    [[nodiscard]] virtual int ChosenCategory(int setNumber) const = 0;
    [[nodiscard]] virtual std::string RegNowId() const = 0;
    [[nodiscard]] virtual std::string ShareItId() const = 0;
    [[nodiscard]] virtual std::string SellSharewareId() const = 0;
    [[nodiscard]] virtual std::string ESellerateId() const = 0;
    [[nodiscard]] virtual std::string BmtMicroId() const = 0;
    [[nodiscard]] virtual std::string PlimusId() const = 0;
};

// Answers held in plain members: the command line's arguments, and tests.
struct FixedSubmissionProfile final : SubmissionProfile {
    std::string padUrl;
    bool firstTime = false;
    std::array<int, 4> categories{-1, -1, -1, -1};
    std::string regNow, shareIt, sellShareware, eSellerate, bmtMicro, plimus;
    std::set<std::string> updateSites; // sites that get this version as an update of the one they took

    std::string PadUrl() const override { return padUrl; }
    bool FirstTime() const override { return firstTime; }
    bool FirstTimeFor(const std::string& siteName) const override {
        return firstTime && updateSites.count(siteName) == 0;
    }
    int ChosenCategory(int setNumber) const override {
        return setNumber >= 1 && setNumber <= 4 ? categories[setNumber - 1] : -1;
    }
    std::string RegNowId() const override { return regNow; }
    std::string ShareItId() const override { return shareIt; }
    std::string SellSharewareId() const override { return sellShareware; }
    std::string ESellerateId() const override { return eSellerate; }
    std::string BmtMicroId() const override { return bmtMicro; }
    std::string PlimusId() const override { return plimus; }
};

} // namespace tarvelin
