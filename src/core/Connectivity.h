#pragma once

namespace tarvelin {

// Answers "is there an Internet connection?". The real check looks for a network interface that is up, is not
// a loopback interface and has an address; tests use a fake.
class Connectivity {
public:
    virtual ~Connectivity() = default;
    [[nodiscard]] virtual bool IsConnected() = 0;
};

class SystemConnectivity final : public Connectivity {
public:
    [[nodiscard]] bool IsConnected() override;
};

} // namespace tarvelin
