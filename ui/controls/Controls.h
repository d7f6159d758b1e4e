#pragma once
// Registration of the program's own controls with the toolkit's object factory.

namespace velmora::ui {

class SObjectFactory;

/// Registers every custom control under its XML tag and makes the controls' images
/// available as ":/res/controls/..." (and the graph's as ":/res/eqgraph/...").
void RegisterCustomControls(SObjectFactory& factory);

}  // namespace velmora::ui
