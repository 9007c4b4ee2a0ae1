/*
 * Checks DescribeTransferFailure against a table of status and error text pairs. Whole sentences
 * are compared, so a change of wording in the function must be repeated here.
 */
#include "updater/server_failures.h"

#include <gtest/gtest.h>

namespace
{

TEST(ServerFailures, OneSentencePerOutcome)
{
    struct Case
    {
        std::int32_t status;
        const char* error;
        std::string sentence;
    };
    // Shared by the rows for 12029 and 12030, which must give the same sentence.
    const std::string unreachable = "The update server could not be reached. Check the internet connection, and "
                                    "that a firewall or security program is not blocking Lumaris.";
    // Rows with a nonzero status leave the error empty, because the function reads it only for
    // status 0. The 410 row shows that just 403 and 404 count as a missing file. Code 5 is parsed
    // but has no sentence, so the client's text is passed on. The last two rows test the marker's
    // edges: digits may run to the end of the text, while "(error" lacks the trailing space and is
    // no marker.
    const Case cases[] = {
        {407, "", "The network's proxy asks for a sign-in before it lets the update through (407). Sign in to the "
                  "proxy, or ask whoever runs the network."},
        {404, "", "The update server does not have that file (404). The release may still be uploading: try again in "
                  "a few minutes."},
        {403, "", "The update server does not have that file (403). The release may still be uploading: try again in "
                  "a few minutes."},
        {410, "", "The update server answered 410. Try again in a few minutes."},
        {416, "", "The update server answered 416. Try again in a few minutes."},
        {500, "", "The update server answered 500. Try again in a few minutes."},
        {0, "Request failed (error 12002)",
         "The update server did not answer in time. The connection may be very slow or dropping: try again."},
        {0, "Request failed (error 12007)",
         "The address of the update server could not be found (DNS). Check that this PC is online; if other sites "
         "work, try again later."},
        {0, "Request failed (error 12029)", unreachable},
        {0, "Read failed (error 12030)", unreachable},
        {0, "Request failed (error 12175)",
         "A secure connection to the update server could not be made. Check this PC's date and time; on a hotel, "
         "school or public network, open a browser and sign in to the network first."},
        {0, "Read failed (error 5)", "Cannot reach the update server: Read failed (error 5)"},
        {0, "", "Cannot reach the update server: "},
        {0, "The response exceeded the download limit.",
         "Cannot reach the update server: The response exceeded the download limit."},
        {0, "(error 12002", // only the "(error " part and the number count
         "The update server did not answer in time. The connection may be very slow or dropping: try again."},
        {0, "(error", "Cannot reach the update server: (error"},
    };
    for (const Case& c : cases)
    {
        // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed status and
        // error text tell which row failed.
        EXPECT_EQ(updater::DescribeTransferFailure(c.status, c.error), c.sentence) << c.status << " " << c.error;
    }
}

} // namespace
