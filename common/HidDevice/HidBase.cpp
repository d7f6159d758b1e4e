#include "common/HidDevice/HidBase.h"

#include <cerrno>
#include <cstring>

#include "common/HidDevice/Log.h"

namespace velmora {

CHidBase::CHidBase(const HidBackendSet& backends) : m_backends(backends) {}

CHidBase::~CHidBase() { CloseDevice(); }

int CHidBase::EnumDevices(const HidBackendSet& backends, PathList* paths,
                          std::uint16_t vendorId, std::uint16_t productId) {
  int count = 0;
  for (const HidDeviceEntry& entry : backends.Enumerate(vendorId, productId)) {
    // Backends filter already; the compare keeps a backend's mistake out of the count.
    if (entry.vendorId != vendorId || entry.productId != productId) continue;
    if (paths != nullptr && count < kMaxPaths) (*paths)[static_cast<std::size_t>(count)] = entry.path;
    ++count;
  }
  return count;
}

int CHidBase::EnumDevices(PathList* paths, std::uint16_t vendorId, std::uint16_t productId) const {
  return EnumDevices(m_backends, paths, vendorId, productId);
}

int CHidBase::OpenDevice(std::string_view path) {
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    if (m_connection) {
      VELMORA_LOG_ERROR("One device is already opened.");
      return 0;
    }
  }
  if (path.empty()) {
    VELMORA_LOG_ERROR("Invalid parameter.");
    return 0;
  }
  std::unique_ptr<HidConnection> connection = m_backends.Open(std::string(path));
  if (!connection) return 0;  // absent or held by another program: no log line

  const int inputLength = connection->InputReportLength();
  const int outputLength = connection->OutputReportLength();
  if (inputLength < 1 || inputLength > kMaxReportLength || outputLength < 1 ||
      outputLength > kMaxReportLength) {
    VELMORA_LOG_ERROR("invalide device report byte length.");
    return 0;
  }

  m_gone.store(false);
  m_readEvent.Set();  // created signalled at open, like the transport's own events
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    m_connection = std::move(connection);
    m_inputReportLength = inputLength;
    m_outputReportLength = outputLength;
  }
  m_devicePath.assign(path);
  return 1;
}

int CHidBase::Read(const std::uint8_t** out) {
  std::shared_ptr<HidConnection> connection;
  int inputLength = 0;
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    connection = m_connection;
    inputLength = m_inputReportLength;
  }
  if (!connection) {
    VELMORA_LOG_ERROR("Please OpenDevice before Read.");
    return 0;
  }

  m_readEvent.Reset();
  m_readBuffer.fill(0);
  // The connection blocks until a report arrives, the device fails, or Wake() (sent by
  // SignalReadEvent) ends the wait. Wake() also ends the next wait when it comes first,
  // so a wake-up given between the protocol's running test and this call is not lost;
  // that is why a 0 counts as a wake-up even though the event was reset above.
  int n = connection->Read(m_readBuffer.data(), inputLength, -1);
  if (n < 0) {
    // The backends fail a read only for good: the device or its peer is gone.
    m_gone.store(true);
    return 0;
  }
  if (n == 0) m_readBuffer.fill(0);  // woken: an empty report, which the protocol drops
  if (out != nullptr) *out = m_readBuffer.data() + 1;
  return 1;
}

int CHidBase::Write(const std::uint8_t* data, int length) {
  std::shared_ptr<HidConnection> connection;
  int outputLength = 0;
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    connection = m_connection;
    outputLength = m_outputReportLength;
  }
  if (data == nullptr || length <= 0 || length > outputLength - 1) {
    VELMORA_LOG_ERROR("invalide parameter.");
    return 0;
  }
  if (!connection) {
    VELMORA_LOG_ERROR("Please OpenDevice before Write.");
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_writeMutex);
  m_writeBuffer.fill(0);
  std::memcpy(m_writeBuffer.data() + 1, data, static_cast<std::size_t>(length));
  errno = 0;
  if (connection->Write(m_writeBuffer.data(), outputLength) == outputLength) return 1;
  VELMORA_LOG_ERROR("error code %ld", static_cast<long>(errno));
  return 0;
}

void CHidBase::CloseDevice() {
  std::shared_ptr<HidConnection> connection;
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    connection.swap(m_connection);
    m_inputReportLength = 0;
    m_outputReportLength = 0;
  }
  if (connection) {
    // A Read still blocked holds its own reference; wake it so that it lets go.
    m_readEvent.Set();
    connection->Wake();
  }
}

void CHidBase::SignalReadEvent() {
  m_readEvent.Set();
  std::shared_ptr<HidConnection> connection;
  {
    std::lock_guard<std::mutex> lock(m_connMutex);
    connection = m_connection;
  }
  if (connection) connection->Wake();
}

bool CHidBase::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_connMutex);
  return m_connection != nullptr;
}

int CHidBase::InputReportLength() const {
  std::lock_guard<std::mutex> lock(m_connMutex);
  return m_inputReportLength;
}

int CHidBase::OutputReportLength() const {
  std::lock_guard<std::mutex> lock(m_connMutex);
  return m_outputReportLength;
}

}  // namespace velmora
