/*
 * Puts the user-pool sign-in behind a small interface for the app. The constructor creates the
 * pool object and subscribes to its two events, whose handlers raise them again with this object
 * as the sender; disposal undoes both steps. The pool must be configured through CognitoUserPool()
 * before Intialize, which may sign a remembered user in at once.
 */
#include "cloud/CorvaneAuthenticationManager.h"

#include <exception>

#include "platform/engine/Log.h"

namespace Corvane::Authentication {

CorvaneAuthenticationManager::CorvaneAuthenticationManager()
    : _cognitoUserPool(std::make_shared<CognitoUserPoolAuthenticationManager>()) {
    _cognitoUserPool->UserLoggedIn +=
        Engine::Bind(this, &CorvaneAuthenticationManager::OnUserLoggedIn);
    _cognitoUserPool->InitializationCompleted +=
        Engine::Bind(this, &CorvaneAuthenticationManager::OnInitializationCompleted);
}

void CorvaneAuthenticationManager::Intialize(bool loginWithFirebase, bool loginWithCognitoUserPool,
                                             MessageCallback errorCallback) {
    _loginWithFirebase = loginWithFirebase;
    _loginWithCognitoUserPool = loginWithCognitoUserPool;
    // With the user pool switched off, neither InitializationCompleted nor errorCallback follows
    // from this call.
    if (!loginWithCognitoUserPool)
        return;
    _cognitoUserPool->Intialize(
        [errorCallback = std::move(errorCallback)](std::exception_ptr error) {
            // The pool reports an exception_ptr, and only a rethrow gives access to its message.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                Engine::Log::Exception(failure);
                if (errorCallback)
                    errorCallback(failure.what());
            }
        });
}

void CorvaneAuthenticationManager::GetUserEmailAsync(const EmailCallback& getEmailCallback,
                                                     const MessageCallback&) const {
    // The address is set as soon as a stored token has been opened, so a remembered user's address
    // is returned while the refresh is still under way. It is no proof of a sign-in; IsLoggedIn()
    // of the pool tells that.
    const std::string& email = _cognitoUserPool->UserEmail();
    getEmailCallback(email.empty() ? std::nullopt : std::optional<std::string>(email));
}

void CorvaneAuthenticationManager::LogOut() {
    if (_loginWithCognitoUserPool)
        _cognitoUserPool->LogOut();
}

void CorvaneAuthenticationManager::OnUserLoggedIn(CognitoUserPoolAuthenticationManager::Sender,
                                                  const Engine::EventArgs&) {
    UserLoggedIn.Raise(this, Engine::EventArgs::Empty());
}

void CorvaneAuthenticationManager::OnInitializationCompleted(
    CognitoUserPoolAuthenticationManager::Sender, const Engine::EventArgs&) {
    InitializationCompleted.Raise(this, Engine::EventArgs::Empty());
}

void CorvaneAuthenticationManager::DisposeManagedObjects() {
    // The subscriptions hold a bare `this`, and others may share the pool object. They are removed
    // before Dispose so that a later event cannot call into a destroyed manager.
    _cognitoUserPool->UserLoggedIn -=
        Engine::Bind(this, &CorvaneAuthenticationManager::OnUserLoggedIn);
    _cognitoUserPool->InitializationCompleted -=
        Engine::Bind(this, &CorvaneAuthenticationManager::OnInitializationCompleted);
    _cognitoUserPool->Dispose();
}

}  // namespace Corvane::Authentication
