
DELETE FROM cispor c WHERE EXISTS (SELECT 1 FROM cispor d WHERE d.typobj = c.typobj AND d.secpor = c.secpor AND d.evirok = c.evirok AND d.poradi = c.poradi AND d.ident < c.ident);
EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'CISPOR_SERIES_NUMBER')) THEN EXECUTE STATEMENT 'CREATE UNIQUE INDEX cispor_series_number ON cispor (typobj, secpor, evirok, poradi)'; END;
        