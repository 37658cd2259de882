#pragma once
// The feature pages and dialogs, installed into the page sets with the
// plug-in's other pages (ui_InstallPages).

// Installs every feature page's entry: dialogs by their page class, tabs by
// their template. Answers 1 when every entry was taken.
int feat_InstallFeaturePages();
