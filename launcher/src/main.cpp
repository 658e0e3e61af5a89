// Entry of the executable: serve (or hand over), open the window, then either
// serve for ever or end at once.
#include "lanzador.h"
#include "pagina.h"

int main() {
  const tormelin::Plataforma& plataforma = tormelin::plataformaReal();
  tormelin::Opciones opciones;
  opciones.pagina = tormelin::paginaIncrustada();
  tormelin::Arranque arranque = tormelin::iniciarServidor(plataforma, opciones);
  tormelin::abrirVentana(plataforma, arranque.url);
  if (arranque.sirve) arranque.servidor->esperar();
  return 0;
}
