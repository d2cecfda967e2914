/*
 * Checks the consumer that sits between a multicast receiver and a mode's consumer. Decoding and
 * communication errors it receives are written to standard error with the connection name in front
 * and reported as accepted. They do not reach the wrapped consumer or the info log. Once the
 * receiver has been stopped, the same reports are accepted without any output. Each case builds
 * its own Wiring, so that a stop or an earlier report cannot carry over.
 */
#include "src/receivers/multicast_receiver.h"

#include "support/capture_stream.h"
#include "support/recording_consumer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Consumer = MulticastReceiver::ConnectionConsumer;

// The members are declared in construction order, because the consumer takes references to the
// receiver, the recording consumer and the logger, and these must exist before it is built.
struct Wiring
{
    boost::asio::io_context io;
    Fast::Communication::MulticastReceiver receiver { io };
    testfast::RecordingConsumer mode; // the mode's consumer, which would refuse
    std::ostringstream info;
    Log::LockLogger logger { info, false };
    Consumer consumer { mode, "FUT/Incremental_A_239.192.70.1_16001", receiver, logger };
};

} // namespace

TEST(ConnectionConsumer, ErrorIsLoggedNamingTheConnectionAndAccepted)
{
    struct Case
    {
        bool (Consumer::*report)(const std::string&);
        const char* line;
    };
    // Both report methods are called through member pointers with the same message text; only the
    // kind of error at the start of the line differs.
    const Case cases[] = {
        { &Consumer::reportDecodingError,
            "Decoding error on FUT/Incremental_A_239.192.70.1_16001: [ERR D9] Unknown template ID:77\n" },
        { &Consumer::reportCommunicationError,
            "Communication error on FUT/Incremental_A_239.192.70.1_16001: [ERR D9] Unknown template ID:77\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Wiring s;
        testfast::CaptureStream err(std::cerr);
        EXPECT_TRUE((s.consumer.*c.report)("[ERR D9] Unknown template ID:77"));
        EXPECT_EQ(err.str(), c.line);
        EXPECT_TRUE(s.mode.errors.empty());
        EXPECT_EQ(s.info.str(), "");
    }
}

TEST(ConnectionConsumer, ErrorAfterAStopIsNotLogged)
{
    // a message cut short by the stop of this connection or of the context they share
    Wiring s;
    s.receiver.stop();
    testfast::CaptureStream err(std::cerr);
    EXPECT_TRUE(s.consumer.reportDecodingError("[ERR U03] End of data"));
    EXPECT_TRUE(s.consumer.reportCommunicationError("Operation canceled"));
    EXPECT_EQ(err.str(), "");
}
