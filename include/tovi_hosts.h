/* tovi_hosts.h: the rules every host applies before it calls the module.
 *
 * They are the extension module's own (tovi_ext.h, "The host contract"),
 * exported from tovi_ext.so; this header only names them for hosts that
 * include it. */
#ifndef TOVI_HOSTS_H
#define TOVI_HOSTS_H

#include "tovi_ext.h"

#endif
