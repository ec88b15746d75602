/*
 * Turns a message id into a filled-in message box and reports through a status bit whether it was
 * shown. The caption, the format and the contact text are looked up first; the format then decides
 * whether a box appears at all. If it does, the message's argument kind selects what is filled in,
 * and the user's answer is passed back.
 */
#include "clwdll/ConnectionSetback.h"

#include "clwdll/CheckedFormat.h"
#include "clwdll/LocalizedMessages.h"
#include "jutl/SDL/VL_MessageBox.h"
#include "pbr/VRpbr.h"

#include <string>

namespace {

// This bit belongs to status, whereas kYesNoFlag below is tested in the box type.
constexpr unsigned long kShownBit = 0x02;
constexpr unsigned long kYesNoFlag = 0x04;
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;

// Sizes of the texts, terminator included.
constexpr unsigned int kProductNameSize = 256;
constexpr unsigned int kCaptionSize = 256;
constexpr unsigned int kFormatSize = 1024;
constexpr unsigned int kContactSize = 256;
constexpr unsigned int kTextSize = 1024;

std::string localized(unsigned long id, unsigned int size)
{
    std::string text(size, '\0');
    getLocalizedString(static_cast<unsigned int>(id), text.data(), size);
    // getLocalizedString ends its text within size bytes, so a zero is always found; without one,
    // resize would get npos and throw.
    text.resize(text.find('\0'));
    return text;
}

std::string productName()
{
    char name[kProductNameSize] = {};
    if (VRpbr* brander = VRpbr::getProductBrander(0))
        brander->getString(VRpbr::ProductName, name, sizeof name);
    // A missing brander and an empty name both end as a single blank.
    return name[0] != '\0' ? name : " ";
}

std::string caption()
{
    const std::string format = localized(IDS_HOST_MSG2, kFormatSize);
    if (format == " ")
        return format;
    // The size counts the terminator, so the text itself gets at most 255 bytes.
    return formatChecked(format, {productName()}, kCaptionSize - 1);
}

std::string messageText(unsigned long messageId, const std::string& format, const std::string& host, int port,
                        const std::string& contact)
{
    switch (setbackMessageArguments(static_cast<unsigned int>(messageId))) {
    case SetbackArguments::Contact:
        return formatChecked(format, {contact}, kTextSize - 1);
    case SetbackArguments::HostContact:
        return formatChecked(format, {host, contact}, kTextSize - 1);
    case SetbackArguments::HostPortContact:
        return formatChecked(format, {host, port, contact}, kTextSize - 1);
    // The product name is filled in by caption() only; as a box text such a message stays
    // unformatted.
    case SetbackArguments::ProductName:
    case SetbackArguments::None:
        break;
    }
    return format;
}

} // namespace

int reactToConnectionSetback(unsigned long messageId, unsigned long contactId, unsigned long boxType,
                             const char* host, int port, unsigned long& status)
{
    status &= ~kShownBit;
    const std::string boxCaption = caption();
    const std::string format = localized(messageId, kFormatSize);
    const std::string contact = localized(contactId, kContactSize);
    // Only a single blank suppresses the box; an empty text does not.
    if (format == " ")
        return (boxType & kYesNoFlag) != 0 ? kAnswerYes : kAnswerOk;
    // A null host becomes an empty string, since a std::string cannot be built from null.
    const std::string text = messageText(messageId, format, host != nullptr ? host : "", port, contact);
    const int answer = VL_MessageBox(boxCaption.c_str(), text.c_str(), static_cast<int>(boxType));
    status |= kShownBit;
    return answer;
}
