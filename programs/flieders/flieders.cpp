// flieders: den Lies-mich-Text flieders.asc zeigen.
//
// Die Technik: Das ganze Programm ist ein einziger Aufruf des
// Textbetrachters. Er bringt alles selbst mit: das Blättern mit den
// Cursortasten und Bild hoch und runter, die Statuszeile, die Meldung für
// eine fehlende Datei und das Ende mit Esc.
#include "programs/flieders/flieders.h"

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace flieders {

void Run() {
  // Erst den Bildschirm leeren. Der Betrachter stellt beim Ende den
  // Bildschirm wieder her, den er vorgefunden hat; so endet flieders mit
  // einem leeren Bildschirm.
  console::ClearScreen();
  // Das Fenster ist der ganze Bildschirm, Spalte 1, Zeile 1 bis Spalte 80,
  // Zeile 25: 24 Zeilen Text und die Statuszeile. Der leere Starttext
  // heißt: von Anfang an zeigen. Die Datei wird im aktuellen Ordner
  // gesucht und danach im Ordner des Programms.
  viewer::ViewText(1, 1, 80, 25, "flieders.asc", "");
}

}  // namespace flieders
