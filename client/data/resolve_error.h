#pragma once
// The release registry's exception: a category word ("state", "release", ...) and a message;
// its text is "<category>: <message>".

#include <stdexcept>
#include <string>

namespace native::release_assets
{

class ResolveError : public std::runtime_error
{
  public:
    ResolveError(const std::string& category, const std::string& message)
        : std::runtime_error(category + ": " + message), category_(category)
    {
    }
    const std::string& category() const { return category_; }

  private:
    std::string category_;
};

} // namespace native::release_assets
