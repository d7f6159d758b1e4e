#pragma once
// IEffectObserver: what the effect controller tells about its changes. A view (the main
// window's bindings) registers once and shows what changed; the controller calls it on
// its own thread, after the change and before anything is sent, and an observer never
// edits the mirror from a notification.
//
// Every way the mirror changes is told: an edit, a whole block read, written or loaded,
// a channel reset. So whatever changed the mirror, a view follows by the same code.

namespace velmora {

class IEffectObserver {
 public:
  /// Parameter index changed its value in the mirror.
  virtual void OnParamChanged(int index) = 0;
  /// The drawn response of channel was reloaded from the mirror, or its visibility or
  /// highlighted section changed.
  virtual void OnResponseChanged(int channel) = 0;
  /// Which bands of channel are switched off, or the gains they saved, changed.
  virtual void OnBypassChanged(int channel) = 0;
  /// The channel the window shows, or the links between channels, changed.
  virtual void OnSelectionChanged() = 0;
  /// The connection, the lock or the current slot changed.
  virtual void OnStateChanged() = 0;
  /// A whole block was read from the box into the mirror (after the OnParamChanged of
  /// what it changed; told also when it changed nothing).
  virtual void OnBlockRead() {}

 protected:
  ~IEffectObserver() = default;
};

}  // namespace velmora
