/*
 * Turns the channel's byte stream into job fields and print data. Fields are read strictly in wire
 * order, so a caller must finish one request's reads before the next request can be understood.
 * For a write request jobHead() comes first, and its checked count is what jobBytes() then
 * consumes.
 */
#include "Components/Print/PrintRequestReader.h"

#include <algorithm>
#include <stdexcept>

#include "Components/Print/ClientPrintJob.h"
#include "cs/component/CS_AnnouncedBytes.h"
#include "cs/component/CS_Channel.h"

namespace {

// The most bytes of a write request held at once.
constexpr int BytePiece = 64 * 1024;

}  // namespace

UTL_String PrintRequestReader::optionalText(bool* present)
{
    bool there = m_channel.readBoolean();
    if (present != nullptr)
        *present = there;
    // An absent string has no text after its flag, so reading on here would swallow the next
    // field.
    if (!there)
        return UTL_String(L"");
    wchar_t* text = m_channel.readUTF();
    UTL_String copy(text != nullptr ? text : L"");
    CS_Channel::releaseUTF(text);
    return copy;
}

void PrintRequestReader::startFields(ClientPrintJob& job)
{
    job.m_jobName = optionalText();
    job.m_completionLocation = optionalText();
    job.m_title = optionalText();
    job.m_unusedText = optionalText();
    job.m_action = m_channel.readInt();
    job.m_unusedNumber = m_channel.readInt();
    job.m_dataType = m_channel.readInt();
    job.m_directToPrinter = m_channel.readInt();
    job.m_copies = m_channel.readInt();
}

void PrintRequestReader::revisionFields(ClientPrintJob& job, int revision)
{
    // The fields build up with the revision: 1 sends neither, 2 sends the text, 3 and above send
    // both.
    if (revision > 1)
        job.m_unusedRevisionText = optionalText();
    if (revision >= 3)
        job.m_unusedRevisionNumber = m_channel.readInt();
}

PrintRequestReader::JobHead PrintRequestReader::jobHead()
{
    JobHead head;
    head.name = optionalText();
    head.count = m_channel.readInt();
    if (head.count < 0)
        throw std::length_error("negative print data count");
    return head;
}

bool PrintRequestReader::jobBytes(int count, std::function<bool(unsigned char const*, size_t)> const& take)
{
    std::vector<unsigned char> piece;
    // A count of 150000 arrives as pieces of 65536, 65536 and 18928 bytes; a count of 0 reads
    // nothing and returns true.
    for (int left = count; left > 0;) {
        int n = std::min(left, BytePiece);
        piece.resize(static_cast<size_t>(n));
        m_channel.readFully(piece.data(), 0, n);
        // Reduced before take runs, because the piece is already off the channel: a refusal must
        // skip just the bytes still to come.
        left -= n;
        if (!take(piece.data(), piece.size())) {
            corvane::skipAnnouncedBytes(m_channel, left);
            return false;
        }
    }
    return true;
}

PrintRequestReader::JobData PrintRequestReader::jobData()
{
    JobHead head = jobHead();
    JobData data{head.name, head.count, {}};
    // The buffer grows with the bytes that arrive; the announced count alone reserves no memory.
    jobBytes(head.count, [&data](unsigned char const* bytes, size_t n) {
        data.bytes.insert(data.bytes.end(), bytes, bytes + n);
        return true;
    });
    return data;
}

std::optional<UTL_String> PrintRequestReader::endName()
{
    bool present = false;
    UTL_String name = optionalText(&present);
    if (!present)
        return std::nullopt;
    return name;
}
