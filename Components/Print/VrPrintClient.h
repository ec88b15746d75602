#pragma once
// The client's print component ("Corvane::QVP::PrintClient"): receives the host's print jobs
// (start, write, end), keeps them by name until they end, and then prints, previews or saves
// them through the printing operations a back end supplies.

#include <functional>
#include <memory>
#include <string>

#include "Components/Print/ClientPrintJob.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_Component.h"
#include "jutl/ObjectMap.h"

class VrPrintClient : public CS_Component {
public:
    static wchar_t const* const m_className;

    enum Request { StartJob = 1, WriteJob = 2, EndJob = 3 };

    VrPrintClient();
    ~VrPrintClient() override;

    // Requests 1 to 3; other ids are ignored. No request lets a failure out.
    void processRequest(CS_InRequest& request) override;
    using CS_Component::processRequest;

    // The back end's printing operations.
    virtual bool StartJobPrinter(ClientPrintJob* job) = 0;
    // With null bytes and a count of 0 sends the job's collected data.
    virtual int WriteJobPrinter(ClientPrintJob* job, unsigned char* bytes, int count) = 0;
    virtual int EndJobPrinter(ClientPrintJob* job) = 0;
    virtual int PreviewJob(ClientPrintJob* job) = 0;
    virtual int PrintPDFMacX(ClientPrintJob* job) = 0;

    // Prints, previews or saves a finished job; the result the host receives.
    int ProcessJob(ClientPrintJob* job);
    // Saves the job's bytes to its completion location, for preview and PDF printing to a file
    // in the client's temporary directory named after the job. Always 0; saved, when given,
    // tells whether the bytes reached the file.
    int SaveJob(ClientPrintJob* job, bool* saved = nullptr);
    // The client's private temporary directory, where jobs past the spool's memory limit are
    // kept; empty when there is none.
    static std::string spoolDirectory();
    // True for null and for data that begins with the PDF signature.
    static bool IsPDFData(unsigned char const* data, size_t size);

    // Whether the job is in the map (tests and the back end).
    std::shared_ptr<ClientPrintJob> findJob(UTL_String const& name);
    size_t jobCount();

private:
    // SaveJob's work: true when the job's bytes were written to m_completionLocation.
    bool saveJobFile(ClientPrintJob* job);
    void onStartJob(CS_Channel& channel);
    void onWriteJob(CS_Channel& channel);
    int onEndJob(CS_Channel& channel);
    // Runs an operation; what it throws is recorded, and any situation left is given the
    // operation's trace entry and responded to.
    static void guarded(wchar_t const* trace, std::function<void()> const& operation);

    TObjectMap<UTL_String, std::shared_ptr<ClientPrintJob>> m_jobs;
};

// The print component's class (4.0.3.0): its instances come from VrPrintClientFactory.
class VrPrintClientClass : public CS_Class {
public:
    VrPrintClientClass();
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;
};

// Registers the print component's class with the component server (started for it) and takes
// it away again, deleting it after the server's shutdown, which may let go of print components
// still held; failures of the start are swallowed.
void PrintClientStart();
void PrintClientFinish();
