
CREATE INDEX storag_record ON storag (reftbl, refeid);
CREATE INDEX storag_stodat ON storag (stodat);
CREATE INDEX stodat_chksum ON stodat (chksum);
        