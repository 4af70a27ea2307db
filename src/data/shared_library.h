// A library that only some inventories need (SQLite, nettle, libmagic),
// opened on first use rather than at every start, and its functions found by
// name. It stays open for the life of the process, as a linked one would.
#pragma once

#include <string>
#include <system_error>

namespace trovian {

class SharedLibrary {
  public:
    explicit SharedLibrary(std::string soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Points function at the library's function of that name. A name it
    // lacks makes the whole library unusable, and function null.
    template <typename Function>
    void Find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(Symbol(name));
    }
    // Why the library cannot be used ("libsqlite3.so.0 is not installed"),
    // or nothing when all its functions were found.
    std::error_code Error() const;

  private:
    class Category : public std::error_category {
      public:
        explicit Category(const std::string& soname) : soname_(soname) {}
        const char* name() const noexcept override { return "shared library"; }
        std::string message(int value) const override;

      private:
        const std::string& soname_;
    };

    void* Symbol(const char* name);

    std::string soname_;
    Category category_{soname_};
    void* handle_;
    bool complete_ = true;
};

}  // namespace trovian
