/*
 * Bytes go to a randomly named sibling of the destination; commit() syncs and closes that file
 * before renaming it, and the destructor deletes it if commit() did not finish.
 */
#include "VantrelKit/ModelExport/AtomicOutputFile.h"

#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"

namespace vantrel {

AtomicOutputFile::AtomicOutputFile(std::filesystem::path destination)
    : destination_(std::move(destination)) {
    temporary_ = destination_.parent_path() / (platform::Uuid::random().text() + ".partial");
    file_.emplace(temporary_, platform::files::File::Mode::createNew);
}

AtomicOutputFile::~AtomicOutputFile() {
    if (committed_)
        return;
    file_.reset();
    platform::files::removeIfPresent(temporary_);
}

void AtomicOutputFile::write(platform::ByteView bytes) {
    file_->write(bytes);
}

void AtomicOutputFile::commit() {
    file_->sync();
    file_->close();
    file_.reset();
    platform::files::replace(destination_, temporary_);
    // Set last, so a throw from any step above leaves the temporary file to the destructor.
    committed_ = true;
}

} // namespace vantrel
