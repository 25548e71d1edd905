#pragma once
// Joins the element parser to the viewer control: every THtmlPane parses
// its documents with it, hands it its sound request and reads META refresh
// from it. Called once at start-up, before the first document is loaded.
void InstallDocumentParser();

