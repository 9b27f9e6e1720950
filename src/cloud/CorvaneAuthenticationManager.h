#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/CognitoUserPoolAuthenticationManager.h"
#include "core/DisposableEntity.h"
#include "platform/engine/Event.h"
#include "platform/engine/EventArgs.h"

namespace Corvane::Authentication {

// What the rest of the app asks about the signed-in user. It owns the user-pool sign-in, starts
// the provider chosen at start-up and raises that provider's two events under its own name.
class CorvaneAuthenticationManager final : public DisposableEntity {
  public:
    using MessageCallback = std::function<void(const std::string&)>;
    using EmailCallback = std::function<void(const std::optional<std::string>&)>;
    using Sender = CorvaneAuthenticationManager*;

    CorvaneAuthenticationManager();
    ~CorvaneAuthenticationManager() override { ReleaseOnDestruction(); }

    CognitoUserPoolAuthenticationManager& CognitoUserPool() { return *_cognitoUserPool; }

    // Stores both switches and, for the user pool, starts its check of the remembered user; its
    // errors are logged and their message goes to `errorCallback`. The other switch starts
    // nothing.
    void Intialize(bool loginWithFirebase, bool loginWithCognitoUserPool,
                   MessageCallback errorCallback);
    // Answers at once with the user pool's address, or with nothing when it has none.
    void GetUserEmailAsync(const EmailCallback& getEmailCallback,
                           const MessageCallback& errorCallback) const;
    void LogOut();

    bool LoginWithFirebase() const { return _loginWithFirebase; }
    bool LoginWithCognitoUserPool() const { return _loginWithCognitoUserPool; }

    Engine::Event<Sender, const Engine::EventArgs&> UserLoggedIn;
    Engine::Event<Sender, const Engine::EventArgs&> InitializationCompleted;

  protected:
    void DisposeManagedObjects() override;

  private:
    void OnUserLoggedIn(CognitoUserPoolAuthenticationManager::Sender sender,
                        const Engine::EventArgs& args);
    void OnInitializationCompleted(CognitoUserPoolAuthenticationManager::Sender sender,
                                   const Engine::EventArgs& args);

    std::shared_ptr<CognitoUserPoolAuthenticationManager> _cognitoUserPool;
    bool _loginWithFirebase = false;
    bool _loginWithCognitoUserPool = false;
};

}  // namespace Corvane::Authentication
