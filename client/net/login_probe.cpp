/*
 * Runs one greeting probe with a fixed budget and reports the outcome, turning a std::exception
 * into error text.
 */
#include "client/net/login_probe.h"

#include "client/net/login_network.h"

#include <exception>

namespace native
{

LoginProbeReport RunLoginProbe(std::string_view host)
{
    return RunLoginProbe(host, kLoginServicePort);
}

LoginProbeReport RunLoginProbe(std::string_view host, std::uint16_t port)
{
    LoginProbeReport report;
    try
    {
        LoginGreeting greeting = ProbeLoginServer(host, port, kProbeBudgetMs);
        // Reached only if the probe returned, so a failure leaves these fields at their defaults.
        report.greetingReceived = true;
        report.greetingMetadata = {greeting[0], greeting[1], greeting[2]};
        report.status = "success";
    }
    catch (const std::exception& failure)
    {
        report.status = "error";
        report.error = failure.what();
    }
    return report;
}

} // namespace native
