/*
 * Holds the two installed services in separate atomic pointers, so one thread can install a
 * service while another reads it.
 */
#include "PipelineServices.h"

#include <atomic>

namespace crashreport {

namespace {
std::atomic<TDialogHost*> InstalledDialogHost{nullptr};
std::atomic<TReportSender*> InstalledReportSender{nullptr};
}  // namespace

TDialogHost* DialogHost() { return InstalledDialogHost.load(); }
// Stores only the pointer and deletes nothing, so the host must outlive every handling that
// fetched it.
void SetDialogHost(TDialogHost* host) { InstalledDialogHost.store(host); }
TReportSender* ReportSender() { return InstalledReportSender.load(); }
void SetReportSender(TReportSender* sender) { InstalledReportSender.store(sender); }

}  // namespace crashreport
