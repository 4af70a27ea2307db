#!/bin/sh
# The extras of the README's pictures, for the inventory of
# report-fixture.csv in the current folder: the policyholder, rooms,
# quantities, replacement values, photos and a receipt.
# Usage: report-fixture.sh TROVIAN DOCS
set -e
trovian=$1
photos=$2/fixture-photos
"$trovian" owner name="Ana Lee" address="4 Elm Row, Springfield" policy=HX-1182-77 \
    insurer="Acme Mutual" phone="555 0100" email=ana.lee@example.org
"$trovian" set 1 room=Cellar replacement=1,099.00
"$trovian" set 2 room=Kitchen replacement=899.00
"$trovian" set 3 room=Kitchen
"$trovian" set 4 room=Study replacement=1,650.00
"$trovian" set 5 room=Study quantity=2
"$trovian" set 6 room="Living room" replacement=1,399.00
"$trovian" set 9 room="Living room" replacement=3,900.00
"$trovian" set 11 room=Bedroom
"$trovian" set 12 room=Bedroom replacement=5,200.00
"$trovian" set 15 quantity=12
"$trovian" attach 1 "$photos/washing-machine.jpg"
"$trovian" attach 4 "$photos/laptop.jpg"
"$trovian" attach 7 "$photos/camera-body.png"
"$trovian" attach 11 "$photos/bracelet.jpg"
# A receipt: a PDF of its own, the inventory's summary as it stands.
SOURCE_DATE_EPOCH=1766656200 "$trovian" report --no-photos receipt.pdf
"$trovian" attach 4 receipt.pdf --kind receipt
