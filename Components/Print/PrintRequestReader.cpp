#include "Components/Print/PrintRequestReader.h"

#include <stdexcept>

#include "Components/Print/ClientPrintJob.h"
#include "cs/CS_AnnouncedBytes.h"
#include "cs/CS_Channel.h"

UTL_String PrintRequestReader::optionalText(bool* present)
{
    bool there = m_channel.readBoolean();
    if (present != nullptr)
        *present = there;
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
    if (revision > 1)
        job.m_unusedRevisionText = optionalText();
    if (revision >= 3)
        job.m_unusedRevisionNumber = m_channel.readInt();
}

PrintRequestReader::JobData PrintRequestReader::jobData()
{
    JobData data;
    data.name = optionalText();
    data.count = m_channel.readInt();
    if (data.count < 0)
        throw std::length_error("negative print data count");
    corvane::readAnnouncedBytes(m_channel, data.count, data.bytes);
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
