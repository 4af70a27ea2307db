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

    // A function of the library by name, as the pointer it is assigned to.
    // A name the library lacks gives null and makes the whole library
    // unusable.
    class Symbol {
      public:
        explicit Symbol(void* address) : address_(address) {}
        template <typename Function>
        operator Function*() const {
            return reinterpret_cast<Function*>(address_);
        }

      private:
        void* address_;
    };
    Symbol Find(const char* name);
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

    std::string soname_;
    Category category_{soname_};
    void* handle_;
    bool complete_ = true;
};

}  // namespace trovian
