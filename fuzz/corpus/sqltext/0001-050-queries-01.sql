
CREATE INDEX grpqry_typobj ON grpqry (typobj);
CREATE INDEX parqry_grpqry ON parqry (grpqry);
CREATE INDEX parfil_typobj ON parfil (typobj);
        