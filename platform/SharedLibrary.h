#pragma once
#include <string>

namespace qm {

// A shared library opened by its file name when it is first needed, rather
// than linked: the program starts without it (and without the libraries it
// brings). It is opened with every symbol resolved at once and kept private
// to it (RTLD_NOW | RTLD_LOCAL), so that nothing it defines takes the place
// of another library's definition; in a process that already has it (a test
// that links it) the copy there is used. An opened library stays open for
// the life of the process.
class TSharedLibrary {
public:
    explicit TSharedLibrary(const char* fileName);

    bool IsLoaded() const { return FHandle != nullptr; }
    // Why the library or the last function looked up is missing, in the
    // loader's words, after "<file name> cannot be loaded: "; empty while
    // nothing went wrong.
    const std::string& Error() const { return FError; }

    // Looks the function up by its name; false (target null, Error set)
    // when the library is not loaded or has no such function.
    template <class T>
    bool Resolve(const char* name, T& target)
    {
        target = reinterpret_cast<T>(Symbol(name));
        return target != nullptr;
    }

private:
    void* Symbol(const char* name);
    void Fail(const char* reason);

    std::string FFileName;
    void* FHandle = nullptr;
    std::string FError;
};

} // namespace qm
