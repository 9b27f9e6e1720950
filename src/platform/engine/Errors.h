/*
 * Defines the exception types the engine throws, all derived from Exception and so from
 * std::runtime_error, which lets a caller catch one kind or the whole family. Argument errors
 * carry a parameter name and build it into their message; the plain kinds differ only in type and
 * default text and are stamped out by a macro.
 */
#pragma once

#include <stdexcept>
#include <string>

// The engine's error types. Their texts follow the wording callers and logs rely on, so that an
// argument error reads "Value cannot be null. (Parameter 'plainText')" wherever it comes from.
namespace Engine {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class ArgumentException : public Exception {
  public:
    // The base is initialised first, so the message is built from paramName before the name is
    // moved into the field.
    ArgumentException(const std::string& message, std::string paramName)
        : Exception(WithParameter(message, paramName)), _paramName(std::move(paramName)) {}
    const std::string& ParamName() const { return _paramName; }

  protected:
    // Static because it runs before the object exists. An empty name leaves the message as it is,
    // without a suffix.
    static std::string WithParameter(const std::string& message, const std::string& paramName) {
        return paramName.empty() ? message : message + " (Parameter '" + paramName + "')";
    }

  private:
    std::string _paramName;
};

class ArgumentNullException : public ArgumentException {
  public:
    explicit ArgumentNullException(std::string paramName)
        : ArgumentException("Value cannot be null.", std::move(paramName)) {}
    // The name comes first here but second in ArgumentException. Both are strings, so swapped
    // arguments still compile.
    ArgumentNullException(std::string paramName, const std::string& message)
        : ArgumentException(message, std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
  public:
    explicit ArgumentOutOfRangeException(
        std::string paramName,
        const std::string& message = "Specified argument was out of the range of valid values.")
        : ArgumentException(message, std::move(paramName)) {}
};

// Base must be constructible from a message alone, which rules out the argument types. The closing
// semicolon is left to each use.
#define QUILLMERE_EXCEPTION(Name, Base, DefaultText)                               \
    class Name : public Base {                                                     \
      public:                                                                      \
        explicit Name(const std::string& message = DefaultText) : Base(message) {} \
    }

QUILLMERE_EXCEPTION(InvalidOperationException, Exception,
                    "Operation is not valid due to the current state of the object.");
QUILLMERE_EXCEPTION(ApplicationException, Exception, "Error in the application.");
QUILLMERE_EXCEPTION(FormatException, Exception,
                    "One of the identified items was in an invalid format.");
QUILLMERE_EXCEPTION(CryptographicException, Exception,
                    "Error occurred during a cryptographic operation.");
QUILLMERE_EXCEPTION(NotSupportedException, Exception, "Specified method is not supported.");
QUILLMERE_EXCEPTION(NotImplementedException, Exception,
                    "The method or operation is not implemented.");
QUILLMERE_EXCEPTION(KeyNotFoundException, Exception,
                    "The given key was not present in the dictionary.");
// Must precede the two types below, which derive from it: a handler for IOException also catches a
// missing file or folder, so put the narrower handlers first.
QUILLMERE_EXCEPTION(IOException, Exception, "I/O error occurred.");
QUILLMERE_EXCEPTION(FileNotFoundException, IOException, "Unable to find the specified file.");
QUILLMERE_EXCEPTION(DirectoryNotFoundException, IOException, "Could not find a part of the path.");

#undef QUILLMERE_EXCEPTION

}  // namespace Engine
