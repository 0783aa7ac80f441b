// What the relay client makes of the relay's word on how an offer ended and
// why one was refused: the words each side's user is shown.

#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayReplies.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
namespace P = RelayProtocol;
} // namespace

// Each case is a state reply as the relay sends it, paired with the sentence one side is shown.
// The same body can read differently per side: a sender's own cancel shows the sender nothing, yet
// tells the receiver "The sender cancelled the transfer." A reason naming the asking side itself,
// such as "stale" or "gone", speaks of "This computer". A missing or unknown reason falls back to
// "The relay ended the transfer.", except a bare "cancelled", which the receiver reads as the
// sender's cancel.
TEST(RelayRepliesTest, EachSideIsToldHowTheOfferEndedInItsOwnWords)
{
    const struct {
        // Raw JSON text, parsed by ReadEnd, so fields may be missing or carry values the client
        // does not know.
        const char* body;
        // True to ask for the sender's words, false for the receiver's; only this flag separates
        // otherwise equal bodies, as in the two "stale" receiver cases.
        bool sender; // whose words
        // Expected text; empty means the side is shown nothing beyond the state itself.
        const char* words;
    } cases[] = {
        // the state says it all, or it was this side's own doing
        {R"({"state":"done"})", true, ""},
        {R"({"state":"expired"})", true, ""},
        {R"({"state":"cancelled","reason":"cancel","side":"sender"})", true, ""},
        {R"({"state":"cancelled","reason":"refused","side":"receiver"})", false, ""},
        // the other side's doing
        {R"({"state":"cancelled","reason":"cancel","side":"receiver"})", true, "The receiver cancelled the transfer."},
        {R"({"state":"cancelled","reason":"cancel","side":"sender"})", false, "The sender cancelled the transfer."},
        {R"({"state":"cancelled","reason":"refused","side":"receiver"})", true,
         "The receiver refused the file: it expects another kind of file."},
        {R"({"state":"failed","reason":"error","side":"receiver"})", true,
         "The receiver could not store the file and gave it up."},
        {R"({"state":"failed","reason":"error","side":"sender"})", false,
         "The sender could not read the file any more and gave it up."},
        // what the relay saw, told to each side
        {R"({"state":"expired","reason":"stale","side":"sender"})", true,
         "This computer did not ask the relay about the file for a minute (was it asleep?), so the relay gave the key up."},
        {R"({"state":"failed","reason":"stale","side":"receiver"})", true,
         "The receiver stopped taking the file for a minute, so the relay ended the transfer."},
        {R"({"state":"failed","reason":"stale","side":"receiver"})", false,
         "This computer stopped taking the file for a minute, so the relay ended the transfer."},
        {R"({"state":"failed","reason":"slow","side":"sender"})", false,
         "The sender sent the file too slowly for the relay (less than 1 KiB a second over a minute), so it ended the "
         "transfer."},
        {R"({"state":"failed","reason":"gone","side":"receiver"})", true,
         "The receiver's connection to the relay broke off, and the transfer with it."},
        {R"({"state":"failed","reason":"gone","side":"sender"})", true,
         "This computer's connection to the relay broke off, and the transfer with it."},
        {R"({"state":"failed","reason":"size","side":"sender"})", false,
         "The sender's bytes did not match its offer, so the relay ended the transfer."},
        {R"({"state":"failed","reason":"memory"})", true, "The relay had no memory left for the transfer."},
        {R"({"state":"failed","reason":"displaced"})", true,
         "The relay gave the file's place to another sender: all its places were taken, and this computer's network "
         "held more of them than the newcomer's."},
        // a relay that says no more (an older one), or what this one does
        // not know
        {R"({"state":"failed"})", true, "The relay ended the transfer."},
        {R"({"state":"failed","reason":"something new"})", false, "The relay ended the transfer."},
        {R"({"state":"cancelled"})", false, "The sender cancelled the transfer."},
    };
    for (const auto& c : cases) {
        // The trace names body and side, so a failure points at one case among many with the same
        // body.
        SCOPED_TRACE(std::string(c.body) + (c.sender ? " to the sender" : " to the receiver"));
        // Two steps in order: ReadEnd turns the body into the end's fields, then EndWords picks
        // the wording for the chosen side; the result is compared after converting the expected
        // UTF-8 text to QString.
        EXPECT_EQ(RelayReplies::EndWords(RelayReplies::ReadEnd(c.body), c.sender), QString::fromUtf8(c.words));
    }
}

// A refusal body names the full share and its limit; the limit is put into the sentence as given
// when it is a number, and "x" is replaced by "As many". Share "all" and an empty body both give
// the full-relay words, with no limit shown.
TEST(RelayRepliesTest, ARefusalNamesTheShareThatIsFull)
{
    const struct {
        const char* body;
        // Expected sentence, compared as QString after UTF-8 conversion.
        const char* words;
    } cases[] = {
        {R"({"share":"installation","limit":"4"})",
         "4 files of this program already wait for their receivers at the relay, as many as it takes from one "
         "program. Send this one once one of them has been received or cancelled."},
        {R"({"share":"address","limit":"16"})",
         "16 files from this computer's network address already wait at the relay, as many as it takes from one "
         "address (other programs may share the address). Send this one once one of them has been received or "
         "cancelled."},
        {R"({"share":"installation","limit":"x"})",
         "As many files of this program already wait for their receivers at the relay, as many as it takes from one "
         "program. Send this one once one of them has been received or cancelled."},
        {R"({"share":"all","limit":"2048"})",
         "The relay is full: its places are taken, and this computer's network already holds as many of them as the "
         "others. Try again in a few minutes."},
        // (an older relay's bare 429)
        {"", "The relay is full: its places are taken, and this computer's network already holds as many of them as "
             "the others. Try again in a few minutes."},
    };
    // ReadRefusal parses the body, RefusalWords words it; on failure the body is printed to show
    // which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(RelayReplies::RefusalWords(RelayReplies::ReadRefusal(c.body)), QString::fromUtf8(c.words)) << c.body;
}
