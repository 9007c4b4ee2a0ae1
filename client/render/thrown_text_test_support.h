#pragma once
// The text of the failure a call throws, for the render tests that compare failure texts.

#include <functional>
#include <stdexcept>
#include <string>

namespace native::test
{

inline std::string ThrownText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no exception)";
}

} // namespace native::test
