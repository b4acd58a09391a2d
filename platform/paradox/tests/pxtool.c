/* pxtool dump FILE: prints a Paradox table as pxlib reads it: one line "codepage=N autoinc=N
 * keys=N records=N", one line of field descriptions "name:type:length", then one line per
 * record with its values joined by '|' (texts hex-encoded in the table's own bytes, dates and
 * timestamps as pxlib's own date functions render them, NULL as "-").
 * pxtool make FILE: writes a table with pxlib's own writer: a keyed table of two fields
 * (ident long, nazev alpha 20, code page 852) with the records 1 "a\x9f" and 2 "b".
 * Only pxlib is used, so what it shows is pxlib's reading, independent of the program's code. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed = 0;
static void report(pxdoc_t *p, int type, const char *msg, void *data)
{
    (void)p; (void)data;
    fprintf(stderr, "pxlib %d: %s\n", type, msg);
    failed = 1;
}

static void hex(const char *s, int n)
{
    for (int i = 0; i < n; i++)
        printf("%02x", (unsigned char)s[i]);
}

static int dump(const char *file)
{
    pxdoc_t *px = PX_new2(report, NULL, NULL, NULL);
    if (PX_open_file(px, file) < 0)
        return 2;
    pxhead_t *h = px->px_head;
    printf("codepage=%d autoinc=%d keys=%d records=%d\n", h->px_doscodepage, h->px_autoinc,
           h->px_primarykeyfields, PX_get_num_records(px));
    for (int i = 0; i < h->px_numfields; i++)
        printf("%s%s:%d:%d", i ? " " : "", h->px_fields[i].px_fname, h->px_fields[i].px_ftype,
               h->px_fields[i].px_flen);
    printf("\n");
    for (int r = 0; r < PX_get_num_records(px); r++) {
        pxval_t **v = PX_retrieve_record(px, r);
        if (!v)
            return 3;
        for (int i = 0; i < h->px_numfields; i++) {
            if (i)
                printf("|");
            if (v[i]->isnull) {
                printf("-");
                continue;
            }
            /* The texts and the values are the library's allocations, freed once printed. */
            char *text = NULL;
            switch (h->px_fields[i].px_ftype) {
            case pxfDate: text = PX_date2string(px, v[i]->value.lval, "Y-m-d"); break;
            case pxfTimestamp: text = PX_timestamp2string(px, v[i]->value.dval, "Y-m-d H:i:s"); break;
            case pxfTime: text = PX_time2string(px, v[i]->value.lval, "H:i:s"); break;
            case pxfNumber:
            case pxfCurrency: printf("%.4f", v[i]->value.dval); break;
            case pxfAlpha:
            case pxfMemoBLOb:
            case pxfFmtMemoBLOb:
            case pxfBLOb:
            case pxfBytes: hex(v[i]->value.str.val, v[i]->value.str.len); break;
            default: printf("%ld", v[i]->value.lval); break;
            }
            if (text) {
                printf("%s", text);
                px->free(px, text);
            }
        }
        for (int i = 0; i < h->px_numfields; i++) {
            if (!v[i])
                continue;
            switch (h->px_fields[i].px_ftype) {
            case pxfAlpha:
            case pxfMemoBLOb:
            case pxfFmtMemoBLOb:
            case pxfBLOb:
            case pxfOLE:
            case pxfGraphic:
            case pxfBCD:
            case pxfBytes:
                if (!v[i]->isnull && v[i]->value.str.val)
                    px->free(px, v[i]->value.str.val);
                break;
            default: break;
            }
            px->free(px, v[i]);
        }
        px->free(px, v);
        printf("\n");
    }
    PX_close(px);
    PX_delete(px);
    return failed ? 4 : 0;
}

static int make(const char *file)
{
    pxdoc_t *px = PX_new2(report, NULL, NULL, NULL);
    pxfield_t *f = px->malloc(px, 2 * sizeof(pxfield_t), "fields");
    f[0].px_fname = PX_strdup(px, "ident"); f[0].px_ftype = pxfLong; f[0].px_flen = 4; f[0].px_fdc = 0;
    f[1].px_fname = PX_strdup(px, "nazev"); f[1].px_ftype = pxfAlpha; f[1].px_flen = 20; f[1].px_fdc = 0;
    if (PX_create_file(px, f, 2, file, pxfFileTypIndexDB) < 0)
        return 2;
    PX_set_value(px, "codepage", 852);
    PX_set_value(px, "numprimkeys", 1);
    const char *names[] = {"a\x9f", "b"};
    for (int r = 0; r < 2; r++) {
        pxval_t *v[2];
        MAKE_PXVAL(px, v[0]);
        MAKE_PXVAL(px, v[1]);
        v[0]->type = pxfLong; v[0]->value.lval = r + 1;
        v[1]->type = pxfAlpha; v[1]->value.str.val = (char *)names[r]; v[1]->value.str.len = (int)strlen(names[r]);
        if (PX_insert_record(px, v) < 0)
            return 3;
        px->free(px, v[0]);
        px->free(px, v[1]);
    }
    PX_close(px);
    PX_delete(px);
    return failed ? 4 : 0;
}

/* pxtool names FILE: a table in code page 1250 (not keyed) with pxlib's writer and, beside it, its
 * .MB file: fields "ident" (long), "cena celkem" (number), "Množství" (short, its name in
 * windows-1250 bytes), "poznámka" (memo, 10 bytes inside the record) and "narozen" (date).
 * Record 1 has a memo of 300 bytes (kept in the .MB file), record 2 one of 5 bytes (inside the
 * record) and, when the name of the file has "far" in it, a date in the year 10000. */
static int names(const char *file)
{
    pxdoc_t *px = PX_new2(report, NULL, NULL, NULL);
    pxfield_t *f = px->malloc(px, 5 * sizeof(pxfield_t), "fields");
    f[0].px_fname = PX_strdup(px, "ident"); f[0].px_ftype = pxfLong; f[0].px_flen = 4; f[0].px_fdc = 0;
    f[1].px_fname = PX_strdup(px, "cena celkem"); f[1].px_ftype = pxfNumber; f[1].px_flen = 8; f[1].px_fdc = 0;
    f[2].px_fname = PX_strdup(px, "Mno\x9Estv\xED"); f[2].px_ftype = pxfShort; f[2].px_flen = 2; f[2].px_fdc = 0;
    f[3].px_fname = PX_strdup(px, "pozn\xE1mka"); f[3].px_ftype = pxfMemoBLOb; f[3].px_flen = 20; f[3].px_fdc = 0;
    f[4].px_fname = PX_strdup(px, "narozen"); f[4].px_ftype = pxfDate; f[4].px_flen = 4; f[4].px_fdc = 0;
    if (PX_create_file(px, f, 5, file, pxfFileTypNonIndexDB) < 0)
        return 2;
    PX_set_value(px, "codepage", 1250);
    char blobName[4096];
    snprintf(blobName, sizeof blobName, "%.*s.MB", (int)(strlen(file) - 3), file);
    pxblob_t *blob = PX_new_blob(px);
    if (PX_create_blob_file(blob, blobName) < 0)
        return 2;
    px->px_blob = blob;
    char memo[300];
    for (int i = 0; i < 300; i++)
        memo[i] = (char)('a' + i % 26);
    memo[0] = (char)0x9E; /* "ž" */
    const int far = strstr(file, "far") != NULL;
    for (int r = 0; r < 2; r++) {
        pxval_t *v[5];
        for (int i = 0; i < 5; i++) {
            MAKE_PXVAL(px, v[i]);
        }
        v[0]->type = pxfLong; v[0]->value.lval = r + 1;
        v[1]->type = pxfNumber; v[1]->value.dval = r ? 7.25 : 12.5;
        v[2]->type = pxfShort; v[2]->value.lval = r ? 4 : 3;
        v[3]->type = pxfMemoBLOb; v[3]->value.str.val = r ? "kr\xE1tk" : memo; v[3]->value.str.len = r ? 5 : 300;
        v[4]->type = pxfDate; v[4]->value.lval = r && far ? 3652500 : 730000 + r; /* days from 1.1.0001 */
        if (PX_insert_record(px, v) < 0)
            return 3;
        for (int i = 0; i < 5; i++)
            px->free(px, v[i]);
    }
    PX_close(px);
    PX_delete(px);
    return failed ? 4 : 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    if (argc == 3 && strcmp(argv[1], "make") == 0)
        return make(argv[2]);
    if (argc == 3 && strcmp(argv[1], "names") == 0)
        return names(argv[2]);
    fprintf(stderr, "usage: pxtool dump|make|names FILE\n");
    return 1;
}
