#include "tools/cli/BoxCommandSupport.h"

#include "effect/SceneFile.h"

namespace velmora::cli {

bool BoxGone(CDeviceSession& session) {
  CDeviceManager& manager = session.Manager();
  const std::string path = manager.ConnectedPath();
  const int count = manager.RefreshDeviceList();
  for (int i = 0; i < count; ++i) {
    if (manager.FoundPath(i) == path) return false;
  }
  return true;
}

Json CommandJson(const char* command) {
  Json doc;
  doc["command"] = command;
  return doc;
}

Json WithInterruption(Json doc, const CInterruptGuard& interrupt) {
  if (interrupt.Interrupted()) doc["interrupted"] = interrupt.SignalName();
  return doc;
}

int Stopped(const CInterruptGuard& interrupt, const std::string& done) {
  (void)Fail("Stopped by " + interrupt.SignalName() + " after " + done);
  return interrupt.ExitCode();
}

int WriteScene(const std::string& path, const std::string& name, const EffectBlock& block) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = block;
  // Written to a temporary file and renamed over the old one: a file is either the old
  // one or the whole new scene, never half of it.
  const SceneFileError error = WriteSceneFile(path, record);
  if (error == SceneFileError::CannotWrite || error == SceneFileError::CannotOpen) {
    return Fail(path + ": " + SceneFileErrorText(error) + " (" + FileWriteProblem(path) + ")");
  }
  if (error != SceneFileError::None) return Fail(path + ": " + SceneFileErrorText(error));
  return kExitOk;
}

}  // namespace velmora::cli
