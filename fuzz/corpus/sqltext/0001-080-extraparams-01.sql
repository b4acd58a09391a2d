
CREATE INDEX evipar_record ON evipar (reftyp, refeid);
CREATE INDEX cispar_type ON cispar (typobj, skupar);
        