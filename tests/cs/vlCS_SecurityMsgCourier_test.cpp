/*
 * Checks a courier's state through its public calls: certificate sources of three kinds (bytes,
 * text and file), the choice of the current one, three validity flags and a pair of diagnostic
 * values. A setter stores its kind and, when its last argument is true, also selects it; the
 * getter without an argument then returns the selected kind. Each test makes its own courier, so
 * they can run in any order.
 */
#include "cs/connection/vlCS_SecurityMsgCourier.h"
#include "tests/support/TestCourier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using Courier = vlCS_SecurityMsgCourier;

TEST(SecurityMsgCourier, StartsEmptyAndTheResultSettersGiveThePreviousValue)
{
    TestCourier courier;
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceNone);
    EXPECT_EQ(courier.getCertificateSource(), nullptr);
    EXPECT_FALSE(courier.isValidCertificateDate());
    EXPECT_FALSE(courier.isValidCertificateIssuer());
    EXPECT_FALSE(courier.isValidCertificateName());
    // Values other than zero show that the getter writes both outputs.
    int code = -1;
    unsigned int detail = 7;
    courier.getDX_Codes(code, detail);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(detail, 0u);

    // The result is the flag before the call: false on first setting it, then true when it is
    // cleared two lines below.
    EXPECT_FALSE(courier.setStatusOfCertificateName(true));
    EXPECT_TRUE(courier.isValidCertificateName());
    EXPECT_TRUE(courier.setStatusOfCertificateName(false));
    EXPECT_FALSE(courier.setStatusOfCertificateDate(true));
    EXPECT_FALSE(courier.setStatusOfCertificateIssuer(true));
    EXPECT_TRUE(courier.isValidCertificateDate());
    EXPECT_TRUE(courier.isValidCertificateIssuer());

    // A negative code and a detail too large for a signed int must come back unchanged, so a lost
    // sign or a narrowed type would show.
    courier.setDiagnostics(-3, 0xfffffff0u);
    courier.getDX_Codes(code, detail);
    EXPECT_EQ(code, -3);
    EXPECT_EQ(detail, 0xfffffff0u);
    courier.clearDiagnostics();
    courier.getDX_Codes(code, detail);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(detail, 0u);
}

TEST(SecurityMsgCourier, EachSourceKindIsCopiedKeptAndSelected)
{
    TestCourier courier;
    unsigned char const bytes[] = {0x30, 0x82, 0x01};
    ASSERT_TRUE(courier.setCertificateSource(bytes, sizeof bytes, true));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceBytes);
    auto const* held = static_cast<unsigned char const*>(courier.getCertificateSource());
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, bytes) << "the bytes are copied";
    EXPECT_EQ(std::memcmp(held, bytes, sizeof bytes), 0);
    EXPECT_EQ(courier.getCertificateByteCount(), sizeof bytes);

    // Text is stored while bytes stay selected, so the next check has to ask for the text by kind.
    ASSERT_TRUE(courier.setCertificateSource(UTL_String("Certificate:"), false));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceBytes) << "select false keeps the selection";
    EXPECT_STREQ(static_cast<wchar_t const*>(courier.getCertificateSource(Courier::SourceText)), L"Certificate:");
    // The second text replaces the first, and this call also moves the selection to text.
    ASSERT_TRUE(courier.setCertificateSource(L"Subject: CN=x", true));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceText);
    EXPECT_STREQ(static_cast<wchar_t const*>(courier.getCertificateSource()), L"Subject: CN=x");

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(courier.setCertificateSource(file, true));
    // The file is held as the caller's own pointer, unlike the bytes, which were copied.
    EXPECT_EQ(courier.getCertificateSource(), file);
    // Selecting returns the kind that was selected before, here the file, and the getter without
    // an argument then follows the new choice.
    EXPECT_EQ(courier.selectCertificateSource(Courier::SourceBytes), Courier::SourceFile);
    EXPECT_EQ(courier.getCertificateSource(), courier.getCertificateSource(Courier::SourceBytes));
    // The value 4 lies just past the last kind, and the lookup must answer null for it.
    EXPECT_EQ(courier.getCertificateSource(static_cast<Courier::CertificateSource>(4)), nullptr);
    std::fclose(file);
}

// A setter given nothing to store returns false and clears its own kind. The selection falls back
// to none only if the call asked to select and that kind was the selected one.
TEST(SecurityMsgCourier, NothingToStoreEmptiesTheKindAndDropsItsSelection)
{
    TestCourier courier;
    ASSERT_TRUE(courier.setCertificateSource(UTL_String("text"), true));
    EXPECT_FALSE(courier.setCertificateSource(UTL_String(""), true));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceNone);
    // Emptied text reads as an empty string, while emptied bytes, checked further down, read as
    // null.
    EXPECT_STREQ(static_cast<wchar_t const*>(courier.getCertificateSource(Courier::SourceText)), L"");

    ASSERT_TRUE(courier.setCertificateSource(L"text", true));
    // The cast picks the text overload; a bare nullptr would fit the file overload equally well.
    EXPECT_FALSE(courier.setCertificateSource(static_cast<wchar_t const*>(nullptr), false));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceText) << "select false keeps it";

    unsigned char const bytes[] = {1, 2};
    ASSERT_TRUE(courier.setCertificateSource(bytes, 2, true));
    // A zero count means nothing to store even though the pointer is valid.
    EXPECT_FALSE(courier.setCertificateSource(bytes, 0, true));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceNone);
    EXPECT_EQ(courier.getCertificateSource(Courier::SourceBytes), nullptr);

    // A text selection is not dropped by a failing call of another kind.
    ASSERT_TRUE(courier.setCertificateSource(L"text", true));
    // A typed variable selects the file overload with a null value.
    FILE* none = nullptr;
    EXPECT_FALSE(courier.setCertificateSource(none, true));
    EXPECT_EQ(courier.getCertificateSourceSelection(), Courier::SourceText);

    // A kind can be selected while it holds nothing; the getter then returns null and does not
    // fall back to the stored text.
    courier.selectCertificateSource(Courier::SourceFile);
    EXPECT_EQ(courier.getCertificateSource(), nullptr) << "kind 3 without a file";
}
